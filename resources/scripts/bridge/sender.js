// The sender: carries call messages to the native side over the "ipc" scheme, or over the
// message port once the scheme has failed in this page.
(function () {
  const invokeKey = __CANOPY_TEMPLATE_INVOKE_KEY__;
  const osName = __CANOPY_TEMPLATE_OS_NAME__;
  const fetchChannelDataCommand = __CANOPY_TEMPLATE_FETCH_CHANNEL_DATA_COMMAND__;
  const internals = window.__CANOPY_INTERNALS__;
  let customProtocolIpcFailed = false;

  function bytesOf(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }

  function replacer(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value.entries());
    if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return Array.from(bytesOf(value));
    if (value !== null && typeof value === 'object' && typeof value.__CANOPY_TO_IPC_KEY__ === 'function') {
      return value.__CANOPY_TO_IPC_KEY__();
    }
    return value;
  }

  // Whether a value holds anything the replacer changes (or a toJSON that may return such a thing).
  // Plain values, which most calls carry, are turned into JSON without calling the replacer for
  // every member. Large or cyclic values take the replacer's way, which also reports the cycle.
  function needsReplacer(root) {
    const pending = [root];
    let visited = 0;
    while (pending.length > 0) {
      const value = pending.pop();
      if (value === null || typeof value !== 'object') continue;
      if (++visited > 10000) return true;
      if (value instanceof Map || value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return true;
      if (typeof value.__CANOPY_TO_IPC_KEY__ === 'function' || typeof value.toJSON === 'function') return true;
      if (Array.isArray(value)) {
        for (let i = 0; i < value.length; ++i) pending.push(value[i]);
      } else {
        for (const key in value) {
          if (Object.prototype.hasOwnProperty.call(value, key)) pending.push(value[key]);
        }
      }
    }
    return false;
  }

  function toJson(value) {
    return needsReplacer(value) ? JSON.stringify(value, replacer) : JSON.stringify(value);
  }

  function serialize(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      return {contentType: 'application/octet-stream', data: payload};
    }
    if (Array.isArray(payload)) return {contentType: 'application/octet-stream', data: new Uint8Array(payload)};
    return {contentType: 'application/json', data: toJson(payload === undefined ? null : payload)};
  }

  // Call addresses by command key; a page calls few distinct commands, so a small table suffices.
  const callUrls = new Map();
  function callUrl(cmd) {
    let url = callUrls.get(cmd);
    if (url === undefined) {
      url = 'ipc://localhost/' + encodeURIComponent(cmd);
      if (callUrls.size >= 256) callUrls.clear();
      callUrls.set(cmd, url);
    }
    return url;
  }

  function sendOverPort(message) {
    const options = Object.assign({}, message.options, {customProtocolIpcBlocked: customProtocolIpcFailed});
    const text = toJson({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: options,
      payload: message.payload === undefined ? null : message.payload,
      __CANOPY_INVOKE_KEY__: invokeKey,
    });
    window.ipc.postMessage(text);
  }

  function readBody(response) {
    const type = (response.headers.get('content-type') || '').split(',')[0].split(';')[0].trim().toLowerCase();
    if (type === 'application/json') return response.json();
    if (type === 'text/plain') return response.text();
    return response.arrayBuffer();
  }

  function sendOverScheme(message) {
    const {contentType, data} = serialize(message.payload);
    const extra = message.options && message.options.headers;
    let headers;
    if (extra) {
      headers = new Headers(extra);
      headers.set('Content-Type', contentType);
      headers.set('Canopy-Callback', String(message.callback));
      headers.set('Canopy-Error', String(message.error));
      headers.set('Canopy-Invoke-Key', invokeKey);
    } else {
      headers = {'Content-Type': contentType, 'Canopy-Callback': String(message.callback),
                 'Canopy-Error': String(message.error), 'Canopy-Invoke-Key': invokeKey};
    }
    fetch(callUrl(message.cmd), {method: 'POST', body: data, headers: headers}).then(
      (response) => {
        const id = response.headers.get('Canopy-Response') === 'ok' ? message.callback : message.error;
        return readBody(response).then((body) => internals.runCallback(id, body));
      },
      (failure) => {
        console.warn('[Canopy] the ipc scheme failed; using the message port from now on', failure);
        customProtocolIpcFailed = true;
        sendOverPort(message);
      });
  }

  Object.defineProperty(internals, 'postMessage', {
    value: function (message) {
      const schemeUsable = osName !== 'android' || message.cmd === fetchChannelDataCommand;
      if (schemeUsable && !customProtocolIpcFailed) {
        sendOverScheme(message);
      } else {
        sendOverPort(message);
      }
    },
    configurable: true,
  });
})();
