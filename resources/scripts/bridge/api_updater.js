// The page API's "updater" namespace; does nothing unless the page API object exists.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke, Channel, Resource} = api.core;

  // The options as the native side reads them: "headers" becomes a list of [name, value] pairs.
  function nativeOptions(options) {
    const converted = Object.assign({}, options || {});
    if (converted.headers !== undefined && converted.headers !== null) {
      converted.headers = Array.from(new Headers(converted.headers).entries());
    }
    return converted;
  }

  function channelFor(onEvent) {
    const channel = new Channel();
    if (onEvent) channel.onmessage = onEvent;
    return channel;
  }

  // An offer held by the native side; its verified package too, once downloaded.
  class Update extends Resource {
    #downloadedBytes;

    constructor(metadata) {
      super(metadata.rid);
      this.available = true;
      this.currentVersion = metadata.currentVersion;
      this.version = metadata.version;
      this.date = metadata.date;
      this.body = metadata.body;
      this.rawJson = metadata.rawJson;
    }

    async download(onEvent, options) {
      const rid = await invoke('plugin:updater|download',
                               Object.assign(nativeOptions(options), {onEvent: channelFor(onEvent), rid: this.rid}));
      this.#downloadedBytes = new Resource(rid);
    }

    async install() {
      if (!this.#downloadedBytes) throw new Error('Update.install called before Update.download');
      await invoke('plugin:updater|install', {updateRid: this.rid, bytesRid: this.#downloadedBytes.rid});
      this.#downloadedBytes = undefined;
    }

    async downloadAndInstall(onEvent, options) {
      await invoke('plugin:updater|download_and_install',
                   Object.assign(nativeOptions(options), {onEvent: channelFor(onEvent), rid: this.rid}));
    }

    async close() {
      if (this.#downloadedBytes) await this.#downloadedBytes.close();
      this.#downloadedBytes = undefined;
      await super.close();
    }
  }

  async function check(options) {
    const metadata = await invoke('plugin:updater|check', nativeOptions(options));
    return metadata ? new Update(metadata) : null;
  }

  api.updater = Object.freeze({check, Update});
})();
