// Reflection3: as Reflection, the mirror image tinted with the colour c1.
void main()
{
    float split = 0.68;
    vec3 rgb;
    if (t0.y < split) {
        rgb = texture(s0, vec2(t0.x, t0.y / split)).rgb;
    } else {
        float down = (t0.y - split) / (1.0 - split);
        vec3 mirrored = texture(s0, vec2(t0.x, 1.0 - down * 0.5)).rgb;
        rgb = mix(mirrored, c[1].rgb * dot(mirrored, vec3(0.3, 0.59, 0.11)) * 1.6, 0.7) * (0.8 - 0.5 * down);
    }
    colour = vec4(rgb, 1.0);
}
