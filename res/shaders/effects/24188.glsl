// Reflection: the picture in the top two thirds, over its fading mirror image.
void main()
{
    float split = 0.68;
    vec3 rgb;
    if (t0.y < split) {
        rgb = texture(s0, vec2(t0.x, t0.y / split)).rgb;
    } else {
        float down = (t0.y - split) / (1.0 - split);
        rgb = texture(s0, vec2(t0.x, 1.0 - down * 0.5)).rgb * (0.6 - 0.5 * down);
    }
    colour = vec4(rgb, 1.0);
}
