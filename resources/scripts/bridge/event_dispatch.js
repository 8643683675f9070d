// The event part: the dispatch function that hands a delivered event to its page listeners.
(function () {
  const internals = window.__CANOPY_INTERNALS__;
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: function (envelope, ids) {
      const registry = window.__internal_unstable_listeners_object_id__;
      const listeners = registry && registry[envelope.event];
      if (!listeners) return;
      for (const id of ids) {
        const listener = listeners[id];
        if (!listener) continue;
        envelope.id = id;
        internals.runCallback(listener.handlerId, envelope);
      }
    },
    configurable: true,
  });
})();
