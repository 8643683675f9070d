// The page API's "notification" namespace; does nothing unless the page API object exists.
(function () {
  const api = window.__CANOPY__;
  if (!api || !api.core) return;
  const {invoke, Channel} = api.core;

  const ScheduleEvery = Object.freeze({
    Year: 'year',
    Month: 'month',
    TwoWeeks: 'twoWeeks',
    Week: 'week',
    Day: 'day',
    Hour: 'hour',
    Minute: 'minute',
    Second: 'second',
  });
  const Importance = Object.freeze({None: 0, Min: 1, Low: 2, Default: 3, High: 4});
  const Visibility = Object.freeze({Secret: -1, Private: 0, Public: 1});

  // A schedule names exactly one kind; the other two stay undefined and drop out of the JSON.
  class Schedule {
    static at(date, repeating = false, allowWhileIdle = false) {
      return {at: {date, repeating, allowWhileIdle}, interval: undefined, every: undefined};
    }

    static interval(interval, allowWhileIdle = false) {
      return {at: undefined, interval: {interval, allowWhileIdle}, every: undefined};
    }

    static every(kind, count, allowWhileIdle = false) {
      return {at: undefined, interval: undefined, every: {interval: kind, count, allowWhileIdle}};
    }
  }

  function sendNotification(options) {
    if (typeof options === 'string') {
      new window.Notification(options);
    } else {
      new window.Notification(options.title, options);
    }
  }

  async function isPermissionGranted() {
    if (window.Notification.permission !== 'default') return window.Notification.permission === 'granted';
    return invoke('plugin:notification|is_permission_granted');
  }

  async function requestPermission() {
    return window.Notification.requestPermission();
  }

  function listenFor(event, handler) {
    return invoke('plugin:notification|register_listener', {event, handler: new Channel(handler)});
  }

  api.notification = Object.freeze({
    sendNotification,
    isPermissionGranted,
    requestPermission,
    registerActionTypes: (types) => invoke('plugin:notification|register_action_types', {types}),
    pending: () => invoke('plugin:notification|get_pending'),
    cancel: (notifications) => invoke('plugin:notification|cancel', {notifications}),
    cancelAll: () => invoke('plugin:notification|cancel'),
    active: () => invoke('plugin:notification|get_active'),
    removeActive: (notifications) => invoke('plugin:notification|remove_active', {notifications}),
    removeAllActive: () => invoke('plugin:notification|remove_active'),
    createChannel: (channel) => invoke('plugin:notification|create_channel', Object.assign({}, channel)),
    removeChannel: (id) => invoke('plugin:notification|delete_channel', {id}),
    channels: () => invoke('plugin:notification|listChannels'),
    onNotificationReceived: (handler) => listenFor('notification', handler),
    onAction: (handler) => listenFor('actionPerformed', handler),
    ScheduleEvery,
    Importance,
    Visibility,
    Schedule,
  });
})();
