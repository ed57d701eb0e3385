// Drives the updater facility as the update bar does: version, check with the beta header,
// download and install with progress, restart. Each step is reported to the host.
const S = window.__SAYLOOM__;
const settle = (p) => p.then((value) => ({ value }), (error) => ({ error: String(error) }));
const version = await S.facility("app", "version", {});
const { args } = await S.invoke("test_params", {});
await S.invoke("test_report", { step: "started", version, args });
const check = await settle(S.facility("updater", "check", { headers: [["X-SL-Channel", "beta"]] }));
await S.invoke("test_report", { step: "checked", check });
if (check.value) {
  const events = [];
  const installed = await settle(
    S.facility("updater", "download_and_install", { rid: check.value.rid }, (message) => events.push(message)));
  await S.invoke("test_report", { step: "installed", installed, events });
  if (!installed.error) {
    const restart = await settle(S.facility("process", "restart", {}));
    await S.invoke("test_report", { step: "restart failed", restart });
  }
}
await S.invoke("test_done", {});
