// Tries to leave the application's pages; reports only if it is still here afterwards.
const S = window.__SAYLOOM__;
const centre = (id) => {
  const r = document.getElementById(id).getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
};
// New-window links need a real click; the test clicks them through the X server.
await S.invoke("test_click", { points: [centre("plain"), centre("https")] });
await S.invoke("test_wait_opened", {});
document.getElementById("away").click();
await new Promise((resolve) => setTimeout(resolve, 500));
await S.invoke("test_report", { still_here: location.href });
