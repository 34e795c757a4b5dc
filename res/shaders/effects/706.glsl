// Invert: each colour taken from white.
void main()
{
    colour = vec4(1.0 - texture(s0, t0).rgb, 1.0);
}
