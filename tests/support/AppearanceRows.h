#pragma once

namespace nuvra::test {

// A data column "dark" with the rows "light" (false) and "dark" (true), for a test that draws in
// both appearances.
void addLightAndDarkRows();

} // namespace nuvra::test
