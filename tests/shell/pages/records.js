// Reports one event payload and one command answer as this page received them: JSON.stringify
// writes an object's keys in the order they arrived.
const S = window.__SAYLOOM__;
let progressArrived;
const progress = new Promise((resolve) => (progressArrived = resolve));
const unlisten = await S.listen("model-download-progress", (e) => {
  if (e.payload.downloaded_bytes === e.payload.total_bytes) progressArrived(JSON.stringify(e.payload));
});
await S.invoke("download_model", { modelType: "TinyEn" });
const models = await S.invoke("get_available_models");
const report = { progress: await progress, model: JSON.stringify(models[0]) };
unlisten();
await S.invoke("test_report", report);
