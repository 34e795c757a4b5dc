// Bloom: the bright parts glow. c0 is the glow's strength and c2 its saturation, c1 and c3 those of the picture.
vec3 Saturated(vec3 rgb, float saturation)
{
    return mix(vec3(dot(rgb, vec3(0.3, 0.59, 0.11))), rgb, saturation);
}

void main()
{
    vec3 glow = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        float a = float(i) * 1.5708 + 0.785;
        vec3 near = texture(s0, t0 + vec2(cos(a), sin(a)) * 0.012).rgb;
        vec3 far = texture(s0, t0 + vec2(cos(a), sin(a)) * 0.03).rgb;
        glow += clamp((near - 0.45) / 0.55, 0.0, 1.0) + clamp((far - 0.45) / 0.55, 0.0, 1.0);
    }
    glow = Saturated(glow / 8.0, c[2].x) * c[0].x * 1.5;
    vec3 base = Saturated(texture(s0, t0).rgb, c[3].x) * c[1].x * 1.4;
    base *= 1.0 - clamp(glow, 0.0, 1.0);
    colour = vec4(clamp(base + glow, 0.0, 1.0), 1.0);
}
