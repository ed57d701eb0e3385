// Reports that it listens, then every "navigate-view" it hears.
const S = window.__SAYLOOM__;
await S.listen("navigate-view", (e) => S.invoke("test_report", { view: e.payload }));
await S.invoke("test_report", { ready: true });
