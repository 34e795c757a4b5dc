// Tiler: the picture repeated c1 times across and c0 times down, shifted by c2 and c3.
void main()
{
    vec2 count = max(vec2(c[1].x, c[0].x), vec2(0.5));
    colour = vec4(texture(s0, fract(t0 * count + vec2(c[2].x, c[3].x))).rgb, 1.0);
}
