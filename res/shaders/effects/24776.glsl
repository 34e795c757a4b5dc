// Warp Perspective: the picture pinned to the four corners in c0 and c1 (top left, top right, bottom left, bottom
// right), found by turning the bilinear map round; c4 is the colour outside.
void main()
{
    vec2 a = c[0].xy, b = c[0].zw, d = c[1].xy, e = c[1].zw;
    vec2 uv = t0;
    for (int i = 0; i < 6; ++i) {
        vec2 p = mix(mix(a, b, uv.x), mix(d, e, uv.x), uv.y);
        vec2 du = mix(b - a, e - d, uv.y);
        vec2 dv = mix(d - a, e - b, uv.x);
        float det = du.x * dv.y - du.y * dv.x;
        if (abs(det) < 1e-6)
            break;
        vec2 miss = t0 - p;
        uv += vec2(miss.x * dv.y - miss.y * dv.x, du.x * miss.y - du.y * miss.x) / det;
    }
    bool inside = all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
    colour = inside ? vec4(texture(s0, uv).rgb, 1.0) : vec4(c[4].rgb * 0.3, 1.0);
}
