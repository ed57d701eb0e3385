/*
 * Holds the page-side script that installs window.__SAYLOOM__, offering invoke, facility and
 * listen on top of WebKit's "sayloom" message handler. Every request is posted as JSON text and
 * the answer text is parsed. An answer whose ok is true resolves to its value; anything else
 * rejects with its error. The native side pushes events through __SAYLOOM_EVENT__ and per-call
 * messages through __SAYLOOM_CHANNEL__, each delivered to what the page registered under that
 * event or channel id.
 */
#include "shell/gtk/bridge_script.hpp"

namespace shell::gtk {

// The early return makes a second run harmless. Channel and listener ids share one counter. A
// channel is removed once its call settles, and a listener is stored only after the backend admits
// the subscription. Handler errors are logged so that the remaining handlers still run, and the
// globals are non-writable and non-configurable, so page code cannot replace them.
const char* const kBridgeScript = R"JS((function () {
  "use strict";
  if (window.__SAYLOOM__) return;
  const post = window.webkit.messageHandlers.sayloom;
  const send = (message) =>
    post.postMessage(JSON.stringify(message)).then((text) => {
      const answer = typeof text === "string" ? JSON.parse(text) : null;
      return answer && answer.ok ? answer.value : Promise.reject(answer ? answer.error : "no answer");
    });
  const listeners = new Map();
  const channels = new Map();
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
    // onMessage, when given, receives the call's messages (download progress) until it settles.
    facility: (facility, operation, args, onMessage) => {
      const message = { kind: "facility", facility: String(facility), operation: String(operation),
                        args: args === undefined ? {} : args };
      if (typeof onMessage !== "function") return send(message);
      const channel = nextId++;
      channels.set(channel, onMessage);
      message.channel = channel;
      const done = () => channels.delete(channel);
      return send(message).then((value) => { done(); return value; }, (error) => { done(); throw error; });
    },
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
  const relay = (channel, message) => {
    const handler = channels.get(channel);
    if (handler) { try { handler(message); } catch (e) { console.error(e); } }
  };
  Object.defineProperty(window, "__SAYLOOM_CHANNEL__", { value: relay, writable: false, configurable: false });
})();
)JS";

}  // namespace shell::gtk
