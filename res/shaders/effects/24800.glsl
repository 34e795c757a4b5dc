// Tiler(1x2): the picture repeated as Tiler does, every other tile mirrored.
void main()
{
    vec2 count = max(vec2(c[1].x, c[0].x), vec2(0.5));
    vec2 place = t0 * count + vec2(c[2].x, c[3].x);
    vec2 cell = floor(place);
    vec2 uv = fract(place);
    uv = mix(uv, 1.0 - uv, mod(cell, 2.0));
    colour = vec4(texture(s0, uv).rgb, 1.0);
}
