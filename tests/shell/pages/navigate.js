// Tries to leave the application's pages; reports only if it is still here afterwards.
const S = window.__SAYLOOM__;
document.getElementById("https").click();
document.getElementById("plain").click();
document.getElementById("away").click();
await new Promise((resolve) => setTimeout(resolve, 500));
await S.invoke("test_report", { still_here: location.href });
