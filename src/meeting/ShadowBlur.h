#pragma once

class QImage;

namespace nuvra::ShadowBlur {

// Blurs an 8-bit alpha picture about as far as a Gaussian blur of `radius` spreads, in three box
// passes each way: cheap enough to make a shadow once and keep it.
void blur(QImage& alpha, int radius);
// How far beyond the shape such a blur reaches.
int reach(int radius);

} // namespace nuvra::ShadowBlur
