(function () {
  var OVERLAY_ID = "_qvoff";
  var CONTAINER_STYLE = [
    "position:fixed;inset:0;z-index:2147483647",
    "background:#07090d;color:#e6edf3",
    "font-family:system-ui,sans-serif",
    "display:flex;flex-direction:column",
    "align-items:center;justify-content:center",
    "gap:16px;padding:2rem;text-align:center"
  ].join(";");

  function child(tag, text, style) {
    var element = document.createElement(tag);
    element.textContent = text;
    element.setAttribute("style", style);
    return element;
  }

  function show() {
    var existing = document.getElementById(OVERLAY_ID);
    if (existing) {
      existing.style.display = "flex";
      return;
    }
    var overlay = document.createElement("div");
    overlay.id = OVERLAY_ID;
    overlay.setAttribute("style", CONTAINER_STYLE);
    overlay.appendChild(child("div", "\u{1F4E1}", "font-size:2.5rem"));
    overlay.appendChild(child("div", "NO CONNECTION", "font-size:1.1rem;font-weight:700;letter-spacing:.05em"));
    overlay.appendChild(child("div", "QORVAL cannot reach the server.",
      "font-size:0.83rem;color:#8b9ab5;max-width:260px;line-height:1.5;margin-top:4px"));
    var button = child("button", "TRY AGAIN",
      "margin-top:12px;padding:9px 24px;background:#6366f1;color:#fff;border:none;border-radius:8px;cursor:pointer;font-size:0.85rem;font-weight:600");
    button.addEventListener("click", function () { location.reload(); });
    overlay.appendChild(button);
    (document.body || document.documentElement).appendChild(overlay);
  }

  function hide() {
    var existing = document.getElementById(OVERLAY_ID);
    if (existing) existing.style.display = "none";
  }

  window.addEventListener("offline", show);
  window.addEventListener("online", function () {
    hide();
    setTimeout(function () { location.reload(); }, 400);
  });
  if (!navigator.onLine) document.addEventListener("DOMContentLoaded", show);
})();
