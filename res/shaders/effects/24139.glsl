// Contrast: c0 moves the brightness, c1 scales the luma's distance from the middle grey; the colours move with it.
void main()
{
    vec3 rgb = texture(s0, t0).rgb;
    float y = dot(rgb, vec3(0.299, 0.587, 0.114));
    float moved = (y - 0.5) * c[1].x + 0.5 + c[0].x;
    colour = vec4(clamp(rgb + (moved - y) * 1.5, 0.0, 1.0), 1.0);
}
