// The core part: convertFileSrc, the callback registry and invoke.
(function () {
  const internals = window.__CANOPY_INTERNALS__;
  const callbacks = new Map();

  // Ids come from the cryptographic random source, drawn a batch at a time: every call needs two.
  const randomBuffer = new Uint32Array(64);
  let randomUsed = randomBuffer.length;
  function randomId() {
    if (randomUsed === randomBuffer.length) {
      window.crypto.getRandomValues(randomBuffer);
      randomUsed = 0;
    }
    return randomBuffer[randomUsed++];
  }

  function transformCallback(callback, once = false) {
    let id = randomId();
    while (callbacks.has(id)) id = randomId();
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(`[Canopy] no callback with id ${id}; the page was probably reloaded while a command was running`);
    }
  }

  function convertFileSrc(path, protocol = 'asset') {
    return protocol + '://localhost/' + encodeURIComponent(path);
  }

  const queue = [];
  let poll = null;
  function send(message) {
    if (typeof internals.ipc === 'function') {
      internals.ipc(message);
      return;
    }
    queue.push(message);
    if (poll === null) {
      poll = setInterval(() => {
        if (typeof internals.ipc !== 'function') return;
        clearInterval(poll);
        poll = null;
        for (const queued of queue.splice(0)) internals.ipc(queued);
      }, 50);
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result);
        callbacks.delete(error);
      }, true);
      const error = transformCallback((failure) => {
        reject(failure);
        callbacks.delete(callback);
      }, true);
      send({cmd, callback, error, payload, options});
    });
  }

  Object.assign(internals, {callbacks, transformCallback, unregisterCallback, runCallback, convertFileSrc, invoke});
})();
