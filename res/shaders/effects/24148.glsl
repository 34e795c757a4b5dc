// Pixelate: the picture in c0 blocks across and down.
void main()
{
    vec2 blocks = max(c[0].xy, vec2(1.0)) * 0.5;
    colour = vec4(texture(s0, (floor(t0 * blocks) + 0.5) / blocks).rgb, 1.0);
}
