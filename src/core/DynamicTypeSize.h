#pragma once

namespace nuvra {

// The steps of text size the panels offer, smallest first; the text-size setting picks one.
enum class DynamicTypeSize { xSmall, small, medium, large, xLarge, xxLarge, xxxLarge, accessibility1 };

} // namespace nuvra
