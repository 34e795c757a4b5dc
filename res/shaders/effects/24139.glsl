// Contrast: c0 moves the brightness, c1 scales the distance from the middle grey.
void main()
{
    vec3 rgb = texture(s0, t0).rgb;
    colour = vec4(clamp((rgb - 0.5) * c[1].x + 0.5 + c[0].x, 0.0, 1.0), 1.0);
}
