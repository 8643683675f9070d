// Replaces the page's Notification with one that shows desktop notifications through the
// program. Every permission question is answered by the program.
(function () {
  const internals = window.__CANOPY_INTERNALS__;
  if (!internals) return;
  let permission = 'default';
  let writing = false;

  function storePermission(value) {
    writing = true;
    try {
      window.Notification.permission = value;
    } finally {
      writing = false;
    }
  }

  function Notification(title, options) {
    const notification = options == null ? {} : options;
    notification.title = title;
    Object.freeze(notification);
    internals.invoke('plugin:notification|notify', {options: notification});
  }

  Notification.requestPermission = function () {
    return internals.invoke('plugin:notification|request_permission').then((answer) => {
      storePermission(answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer);
      return answer;
    });
  };

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    get: () => permission,
    set: (value) => {
      if (!writing) throw new Error('Readonly property');
      permission = value;
    },
  });

  window.Notification = Notification;

  internals.invoke('plugin:notification|is_permission_granted').then((granted) => {
    storePermission(granted === null ? 'default' : granted ? 'granted' : 'denied');
  });
})();
