// Reflection5: the left half mirrored in the right one, which the colour c1 tints.
void main()
{
    vec3 rgb = texture(s0, vec2(t0.x < 0.5 ? t0.x * 2.0 * 0.5 + 0.25 : 1.25 - t0.x, t0.y)).rgb;
    if (t0.x >= 0.5)
        rgb = mix(rgb, c[1].rgb * dot(rgb, vec3(0.3, 0.59, 0.11)) * 1.5, 0.6) * 0.8;
    colour = vec4(rgb, 1.0);
}
