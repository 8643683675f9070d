// The page API object window.__CANOPY__: the "core" and "event" namespaces.
(function () {
  const internals = window.__CANOPY_INTERNALS__;
  const api = window.__CANOPY__ || {};
  if (!Object.prototype.hasOwnProperty.call(window, '__CANOPY__')) {
    Object.defineProperty(window, '__CANOPY__', {value: api, writable: false, configurable: false});
  }

  const toIpc = '__CANOPY_TO_IPC_KEY__';

  function invoke(cmd, args = {}, options) {
    return internals.invoke(cmd, args, options);
  }

  function transformCallback(callback, once = false) {
    return internals.transformCallback(callback, once);
  }

  // Receives a command's stream of messages and hands them over in index order.
  class Channel {
    #handler = () => {};
    #nextIndex = 0;
    #pending = new Map();
    #endIndex = null;

    constructor(onmessage) {
      if (onmessage) this.#handler = onmessage;
      this.id = transformCallback((raw) => this.#receive(raw));
    }

    #receive(raw) {
      const index = raw.index;
      if ('end' in raw) {
        if (index === this.#nextIndex) {
          this.cleanupCallback();
        } else {
          this.#endIndex = index;
        }
        return;
      }
      if (index !== this.#nextIndex) {
        this.#pending.set(index, raw.message);
        return;
      }
      this.#handler(raw.message);
      this.#nextIndex += 1;
      while (this.#pending.has(this.#nextIndex)) {
        const message = this.#pending.get(this.#nextIndex);
        this.#pending.delete(this.#nextIndex);
        this.#handler(message);
        this.#nextIndex += 1;
      }
      if (this.#endIndex !== null && this.#nextIndex === this.#endIndex) this.cleanupCallback();
    }

    cleanupCallback() {
      internals.unregisterCallback(this.id);
    }

    set onmessage(handler) {
      this.#handler = handler;
    }

    get onmessage() {
      return this.#handler;
    }

    [toIpc]() {
      return `__CHANNEL__:${this.id}`;
    }

    toJSON() {
      return this[toIpc]();
    }
  }

  // A native object held by the page through its resource id.
  class Resource {
    #rid;

    constructor(rid) {
      this.#rid = rid;
    }

    get rid() {
      return this.#rid;
    }

    async close() {
      return invoke('plugin:resources|close', {rid: this.rid});
    }
  }

  api.core = Object.freeze({
    invoke,
    transformCallback,
    Channel,
    Resource,
    SERIALIZE_TO_IPC_FN: toIpc,
    convertFileSrc: (path, protocol = 'asset') => internals.convertFileSrc(path, protocol),
    isCanopy: () => !!window.isCanopy,
  });

  const CanopyEvent = Object.freeze({
    WINDOW_RESIZED: 'canopy://resize',
    WINDOW_MOVED: 'canopy://move',
    WINDOW_CLOSE_REQUESTED: 'canopy://close-requested',
    WINDOW_DESTROYED: 'canopy://destroyed',
    WINDOW_FOCUS: 'canopy://focus',
    WINDOW_BLUR: 'canopy://blur',
    WINDOW_SCALE_FACTOR_CHANGED: 'canopy://scale-change',
    WINDOW_THEME_CHANGED: 'canopy://theme-changed',
    WINDOW_CREATED: 'canopy://window-created',
    WEBVIEW_CREATED: 'canopy://webview-created',
    DRAG_ENTER: 'canopy://drag-enter',
    DRAG_OVER: 'canopy://drag-over',
    DRAG_DROP: 'canopy://drag-drop',
    DRAG_LEAVE: 'canopy://drag-leave',
  });

  function targetOf(target) {
    if (target === undefined || target === null) return {kind: 'Any'};
    if (typeof target === 'string') return {kind: 'AnyLabel', label: target};
    return target;
  }

  async function unlisten(event, eventId) {
    window.__CANOPY_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId);
    await invoke('plugin:event|unlisten', {event, eventId});
  }

  async function listen(event, handler, options) {
    const eventId = await invoke('plugin:event|listen', {
      event,
      target: targetOf(options && options.target),
      handler: transformCallback(handler),
    });
    return async () => unlisten(event, eventId);
  }

  async function once(event, handler, options) {
    return listen(event, (envelope) => {
      unlisten(event, envelope.id).catch(() => {});
      handler(envelope);
    }, options);
  }

  async function emit(event, payload) {
    await invoke('plugin:event|emit', {event, payload});
  }

  async function emitTo(target, event, payload) {
    await invoke('plugin:event|emit_to', {target: targetOf(target), event, payload});
  }

  api.event = Object.freeze({listen, once, emit, emitTo, CanopyEvent});
})();
