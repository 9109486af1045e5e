#pragma once

namespace velkor {

// Registers the program's Qt resources (icons, sounds). The resource file lives in a static
// library, where nothing else would make the linker keep it. Safe to call repeatedly.
void EnsureResources();

}  // namespace velkor
