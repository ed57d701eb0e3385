#include "shell/gtk/bridge_script.hpp"

namespace shell::gtk {

const char* const kBridgeScript = R"JS((function () {
  "use strict";
  if (window.__SAYLOOM__) return;
  const post = window.webkit.messageHandlers.sayloom;
  const send = (message) =>
    post.postMessage(JSON.stringify(message)).then((answer) =>
      answer && answer.ok ? answer.value : Promise.reject(answer ? answer.error : "no answer"));
  const listeners = new Map();
  let nextId = 1;
  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers.values())) {
      try { handler({ event, payload }); } catch (e) { console.error(e); }
    }
  };
  const api = {
    invoke: (name, args) => send({ kind: "invoke", name: String(name), args: args === undefined ? {} : args }),
    facility: (facility, operation, args) =>
      send({ kind: "facility", facility: String(facility), operation: String(operation),
             args: args === undefined ? {} : args }),
    listen: (event, handler) =>
      api.facility("event", "listen", { event }).then(() => {
        const id = nextId++;
        if (!listeners.has(event)) listeners.set(event, new Map());
        listeners.get(event).set(id, handler);
        return () => {
          const handlers = listeners.get(event);
          if (handlers) handlers.delete(id);
          api.facility("event", "unlisten", { event }).catch(() => {});
        };
      }),
  };
  Object.defineProperty(window, "__SAYLOOM__", { value: Object.freeze(api), writable: false, configurable: false });
  Object.defineProperty(window, "__SAYLOOM_EVENT__", { value: deliver, writable: false, configurable: false });
})();
)JS";

}  // namespace shell::gtk
