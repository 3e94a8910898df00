// Assistive technology (screen readers, GUI robots) sees the kit's hand-painted widgets as
// what they look like: a tab-page container's strip is a tab list whose tabs carry the page
// titles and can be pressed, and each status pane is a text.
#pragma once

namespace kit {

// Installs the accessible interfaces of the kit's widgets; the widgets call it themselves,
// more calls change nothing.
void InstallAccessibility();

} // namespace kit
