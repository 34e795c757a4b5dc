// GlassTile: the picture through square glass tiles; c0 sets their number, c1 their curve, c2 the grout's colour
// and c3 its width.
void main()
{
    float count = max(c[0].x * 4.0, 1.0);
    vec2 tile = fract(t0 * vec2(count, count * 0.75));
    vec2 bend = (tile - 0.5) * c[1].x * 0.08;
    vec3 rgb = texture(s0, t0 + bend).rgb;
    vec2 edge = min(tile, 1.0 - tile);
    float grout = step(min(edge.x, edge.y), 0.03 * c[3].x);
    colour = vec4(mix(rgb, c[2].rgb, grout), 1.0);
}
