#pragma once
// The user script injected into every page's top frame before its own scripts run.
namespace shell::gtk {

// window.__SAYLOOM__: invoke(name, args) and facility(facility, operation, args) answer promises,
// resolved with the JSON result or rejected with the error text; listen(event, handler) answers a
// promise of the function that stops listening. The backend delivers events through
// window.__SAYLOOM_EVENT__(name, payload); each handler receives {event, payload}.
extern const char* const kBridgeScript;

}  // namespace shell::gtk
