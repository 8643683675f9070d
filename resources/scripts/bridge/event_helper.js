// The event helper object the page API uses when it unsubscribes.
(function () {
  if (Object.prototype.hasOwnProperty.call(window, '__CANOPY_EVENT_PLUGIN_INTERNALS__')) return;
  Object.defineProperty(window, '__CANOPY_EVENT_PLUGIN_INTERNALS__', {
    value: Object.freeze({
      unregisterListener: function (event, eventId) {
        const registry = window.__internal_unstable_listeners_object_id__;
        const listeners = registry && registry[event];
        if (!listeners) return;
        const listener = listeners[eventId];
        if (listener) window.__CANOPY_INTERNALS__.unregisterCallback(listener.handlerId);
      },
    }),
    writable: false,
    configurable: false,
  });
})();
