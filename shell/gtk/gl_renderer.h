#pragma once

#include <string>
#include <string_view>

namespace shell::gtk {

// Whether OpenGL on this machine draws in software (llvmpipe and the like). Without any GPU device
// this is known without loading a GL driver; with one, EGL is asked for the renderer's name. When
// that question cannot be answered the machine counts as having a GPU, so that nothing is lost.
[[nodiscard]] bool gl_renders_in_software();

// True for the names of software renderers ("llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", ...).
[[nodiscard]] bool is_software_renderer(std::string_view renderer);

// Starts GTK (gtk_init_check) so that neither GTK nor WebKit load a GL driver into this, the UI,
// process: with a software renderer and acceleration off they only load it to probe. The web
// processes started later still get a working EGL. Leaves the environment as it found it.
[[nodiscard]] bool start_gtk_without_gl_driver();

}  // namespace shell::gtk
