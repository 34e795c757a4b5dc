// Reflection4: as Reflection2, on a floor of the colour c1 and the hue c0.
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
    vec2 origin = vec2(0.15, 0.06);
    vec2 size = vec2(0.7, 0.6);
    vec2 uv = (t0 - origin) / size;
    vec3 floor = tint * mix(0.35, 0.05, t0.y);
    vec3 rgb = floor;
    if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0)
        rgb = texture(s0, uv).rgb;
    else if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y > 1.0 && uv.y < 1.55)
        rgb = mix(floor, texture(s0, vec2(uv.x, 2.0 - uv.y)).rgb * tint, 0.6 * (1.55 - uv.y) / 0.55);
    colour = vec4(rgb, 1.0);
}
