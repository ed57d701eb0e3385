// Stand-in for the main page until the real pages are built: shows the window and the version.
const shell = window.__SAYLOOM__;
document.getElementById("titlebar").addEventListener("mousedown", (e) => {
  if (e.button === 0) shell.facility("window", "start_dragging").catch(() => {});
});
shell.facility("app", "version").then(
  (v) => { document.getElementById("version").textContent = "Version " + v; },
  () => { document.getElementById("version").textContent = ""; });
