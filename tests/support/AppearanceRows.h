#pragma once

namespace nuvra::test {

// A data column "dark" with the rows "light" (false) and "dark" (true), for a test that draws in
// both appearances.
void addLightAndDarkRows();

// The columns "darkStart" (the appearance a view is made in) and "dark" (the one it is checked in),
// with the rows "light", "dark start", "switched to dark" and "switched to light": for a view that
// must follow a change of appearance while it is open as well as start in either.
void addAppearanceChangeRows();

} // namespace nuvra::test
