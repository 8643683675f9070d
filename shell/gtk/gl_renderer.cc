#include "shell/gtk/gl_renderer.h"

#include <EGL/egl.h>
#include <gtk/gtk.h>
#include <EGL/eglext.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace shell::gtk {
namespace {

// Mesa draws on a GPU only through a DRM render node; NVIDIA's own driver also through nvidiactl.
bool has_gpu_device() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

// The GL renderer's name from a surfaceless EGL context on the default device.
std::optional<std::string> egl_renderer_name() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return std::nullopt;
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
  std::optional<std::string> name;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  if (eglBindAPI(EGL_OPENGL_ES_API)) {
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      using GetString = const unsigned char* (*)(unsigned);
      auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
      constexpr unsigned gl_renderer = 0x1F01;
      if (get_string && eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (const unsigned char* text = get_string(gl_renderer)) name = reinterpret_cast<const char*>(text);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return name;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
    if (lower.find(software) != std::string::npos) return true;
  }
  return false;
}

bool gl_renders_in_software() {
  if (!has_gpu_device()) return true;
  auto name = egl_renderer_name();
  return name && is_software_renderer(*name);
}

bool start_gtk_without_gl_driver() {
  // GDK probes GLX while it opens the display and reads this switch only then.
  const char* previous = std::getenv("GDK_GL");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  setenv("GDK_GL", "disable", 1);
  // The EGL dispatcher reads its list of drivers once, at its first use: with an empty list then,
  // WebKit's probes in this process find no EGL display and load no driver. Processes started
  // later read the list afresh.
  const char* vendors = std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  const std::optional<std::string> saved_vendors = vendors ? std::optional<std::string>(vendors) : std::nullopt;
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/dev/null", 1);
  eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (saved_vendors) {
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", saved_vendors->c_str(), 1);
  } else {
    unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  }
  const bool started = gtk_init_check(nullptr, nullptr);
  if (saved) {
    setenv("GDK_GL", saved->c_str(), 1);
  } else {
    unsetenv("GDK_GL");
  }
  return started;
}

}  // namespace shell::gtk
