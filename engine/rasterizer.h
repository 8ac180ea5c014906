// MORVIK's only drawing primitive: a flat-coloured triangle blended half and
// half with the frame (each channel the average of the face colour and the
// pixel, rounded down). No depth test, no state between calls. Changes only
// rows 1..199 and columns 0..318 of scene.frame_buffer (pixels next to a span
// in its row may be read and stored back unchanged).
#pragma once

struct Scene;
struct Face;
struct ViewVertex;

// Draws `face` (its red, green, blue on 0..255) between the screen positions
// of the three view vertices.
void fill_triangle(Scene& scene, const Face& face, const ViewVertex& first,
                   const ViewVertex& second, const ViewVertex& third);

// Distance from an edge's top y to the row of its first span: ceil(y) - y for
// fractional y; for whole y, 1 when y is even and 0 when odd.
float scanline_prestep(float y);
