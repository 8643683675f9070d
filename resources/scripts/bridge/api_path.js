// The page API's "path" namespace: the user's standard folders and path texts.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke} = api.core;

  const BaseDirectory = Object.freeze({
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8, Public: 9,
    Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15, AppCache: 16, AppLog: 17,
    Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22, Template: 23,
  });

  const folder = (directory) => () => invoke('plugin:path|resolve_directory', {directory});
  const values = () => window.__CANOPY_INTERNALS__.plugins.path;

  api.path = Object.freeze({
    BaseDirectory,
    audioDir: folder(BaseDirectory.Audio),
    cacheDir: folder(BaseDirectory.Cache),
    configDir: folder(BaseDirectory.Config),
    dataDir: folder(BaseDirectory.Data),
    localDataDir: folder(BaseDirectory.LocalData),
    documentDir: folder(BaseDirectory.Document),
    downloadDir: folder(BaseDirectory.Download),
    pictureDir: folder(BaseDirectory.Picture),
    publicDir: folder(BaseDirectory.Public),
    videoDir: folder(BaseDirectory.Video),
    resourceDir: folder(BaseDirectory.Resource),
    resolveResource: (path) => invoke('plugin:path|resolve_directory', {directory: BaseDirectory.Resource, path}),
    tempDir: folder(BaseDirectory.Temp),
    appConfigDir: folder(BaseDirectory.AppConfig),
    appDataDir: folder(BaseDirectory.AppData),
    appLocalDataDir: folder(BaseDirectory.AppLocalData),
    appCacheDir: folder(BaseDirectory.AppCache),
    appLogDir: folder(BaseDirectory.AppLog),
    desktopDir: folder(BaseDirectory.Desktop),
    executableDir: folder(BaseDirectory.Executable),
    fontDir: folder(BaseDirectory.Font),
    homeDir: folder(BaseDirectory.Home),
    runtimeDir: folder(BaseDirectory.Runtime),
    templateDir: folder(BaseDirectory.Template),
    sep: () => values().sep,
    delimiter: () => values().delimiter,
    resolve: (...paths) => invoke('plugin:path|resolve', {paths}),
    normalize: (path) => invoke('plugin:path|normalize', {path}),
    join: (...paths) => invoke('plugin:path|join', {paths}),
    dirname: (path) => invoke('plugin:path|dirname', {path}),
    extname: (path) => invoke('plugin:path|extname', {path}),
    basename: (path, ext) => invoke('plugin:path|basename', {path, ext}),
    isAbsolute: (path) => invoke('plugin:path|is_absolute', {path}),
  });
})();
