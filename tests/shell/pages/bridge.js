// Calls commands of every kind and reports what each promise settled with.
const S = window.__SAYLOOM__;
const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
const report = {
  sync: await settle(S.invoke("get_voice_enabled")),
  async: await settle(S.invoke("get_modes")),
  unknown: await settle(S.invoke("get_Hotkey", {})),
  missing_key: await settle(S.invoke("set_auto_paste", {})),
  wrong_type: await settle(S.invoke("set_auto_paste", { enabled: "yes" })),
  bad_enum: await settle(S.invoke("set_asr_engine", { kind: "whisper" })),
  app_error: await settle(S.invoke("set_whisper_model", { modelType: "LargeV3" })),
};
const heard = [];
const unlisten = await S.listen("test-event", (e) => heard.push(e));
await S.invoke("emit_test_event", {});
await new Promise((resolve) => setTimeout(resolve, 200));
unlisten();
report.heard = heard;
await S.invoke("test_report", report);
