// Reports this load's nonce and what the policy let through.
const S = window.__SAYLOOM__;
const violations = [];
document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective + " " + e.blockedURI));
const injected = document.createElement("script");
injected.textContent = "window.injectedRan = true;";
document.head.appendChild(injected);
const params = await S.invoke("test_params", {});
const tryFetch = (url) => fetch(url).then((r) => r.text(), (e) => "blocked: " + e);
const listed = await tryFetch(params.listed + "/listed");
const unlisted = await tryFetch(params.unlisted + "/unlisted");
await new Promise((resolve) => setTimeout(resolve, 100));
await S.invoke("test_report", {
  nonce: window.pageNonce || null,
  hashedInlineRan: window.hashedInlineRan === true,
  injectedRan: window.injectedRan === true,
  listed, unlistedBlocked: unlisted.startsWith("blocked"), violations,
});
