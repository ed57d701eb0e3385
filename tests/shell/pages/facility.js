// Calls shell facilities with the arguments the test hands over and reports each outcome.
const S = window.__SAYLOOM__;
const settle = (p) => p.then((value) => ({ value }), (error) => ({ error }));
const { calls } = await S.invoke("test_params", {});
const outcomes = [];
for (const [facility, operation, args] of calls) outcomes.push(await settle(S.facility(facility, operation, args)));
await S.invoke("test_report", { outcomes });
