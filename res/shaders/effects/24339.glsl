// Reflection5: the left half mirrored in the right one, which the colour c1 and the hue c0 tint.
// The colour of a hue in degrees at full saturation; 360 and more is white, as the panel's colours are.
vec3 HueColour(float hue)
{
    if (hue < 0.0 || hue >= 360.0)
        return vec3(1.0);
    vec3 k = mod(vec3(5.0, 3.0, 1.0) + hue / 60.0, 6.0);
    return 1.0 - clamp(min(k, 4.0 - k), 0.0, 1.0);
}

void main()
{
    // The tint turns with time; the hue of c0 steadies it.
    vec3 tint = mix(c[1].rgb, HueColour(c[0].x), 0.5);
    vec3 rgb = texture(s0, vec2(t0.x < 0.5 ? t0.x * 2.0 * 0.5 + 0.25 : 1.25 - t0.x, t0.y)).rgb;
    if (t0.x >= 0.5)
        rgb = mix(rgb, tint * dot(rgb, vec3(0.3, 0.59, 0.11)) * 1.5, 0.6) * 0.8;
    colour = vec4(rgb, 1.0);
}
