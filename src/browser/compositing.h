#pragma once

#include <filesystem>

namespace lexarium::browser {

// Whether a GPU can draw for this user: a DRM render node in `driFolder` (/dev/dri) that the
// user may open for reading and writing.
bool HasRenderNode(const std::filesystem::path &driFolder);

// How pages reach the screen, chosen before the application object is made. Without a GPU,
// Qt's OpenGL is Mesa's llvmpipe: the processor draws the GL itself, LLVM is loaded (some
// 60 MB) and shaders are compiled before the first window is shown, and each frame of a page
// is drawn once by Chromium and again by Qt Quick through it. Chromium's software compositor
// and Qt Quick's software renderer then draw the same frames sooner and in less memory.
// With a GPU, or when the user set Qt's own variables for it, nothing is changed.
class Compositing final
{
public:
    // Decides, and tells Qt before its application object reads it (with a GPU, that every
    // window shares the pages' GL context).
    Compositing();
    // After the application object is made: what was set for this process is taken back out
    // of the environment, so that programs started from here (a link opened outside) choose
    // for themselves.
    void applicationMade();

    bool software() const { return m_software; }

private:
    bool m_software = false;
};

} // namespace lexarium::browser
