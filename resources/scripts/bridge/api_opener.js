// The page API's "opener" namespace; does nothing unless the page API object exists.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke} = api.core;

  async function openUrl(url, openWith) {
    await invoke('plugin:opener|open_url', {url: url instanceof URL ? url.href : url, with: openWith});
  }

  async function openPath(path, openWith) {
    await invoke('plugin:opener|open_path', {path, with: openWith});
  }

  async function revealItemInDir(path) {
    await invoke('plugin:opener|reveal_item_in_dir', {paths: Array.isArray(path) ? path : [path]});
  }

  api.opener = Object.freeze({openUrl, openPath, revealItemInDir});
})();
