// The page API's "image": RGBA images held by the native side.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke, Resource} = api.core;

  // Bytes as the native side reads them: a list of numbers.
  function byteList(bytes) {
    if (bytes instanceof ArrayBuffer) return Array.from(new Uint8Array(bytes));
    if (ArrayBuffer.isView(bytes)) return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    return Array.from(bytes);
  }

  class Image extends Resource {
    constructor(rid) {
      super(rid);
    }

    static async new(rgba, width, height) {
      return new Image(await invoke('plugin:image|new', {rgba: byteList(rgba), width, height}));
    }

    static async fromBytes(bytes) {
      return new Image(await invoke('plugin:image|from_bytes', {bytes: byteList(bytes)}));
    }

    static async fromPath(path) {
      return new Image(await invoke('plugin:image|from_path', {path}));
    }

    async rgba() {
      return new Uint8Array(await invoke('plugin:image|rgba', {rid: this.rid}));
    }

    async size() {
      return invoke('plugin:image|size', {rid: this.rid});
    }
  }

  // What an image argument becomes on the wire: a resource id (other forms are not decoded here).
  function transformImage(image) {
    if (image === undefined || image === null) return null;
    if (image instanceof Image) return image.rid;
    return image;
  }

  api.image = Object.freeze({Image, transformImage});
})();
