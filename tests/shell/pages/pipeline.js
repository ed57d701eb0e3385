// Two dictation runs at once, as a double click on the record button would start them.
const S = window.__SAYLOOM__;
const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
const answers = await Promise.all([settle(S.invoke("run_pipeline")), settle(S.invoke("run_pipeline"))]);
await S.invoke("test_report", { answers });
