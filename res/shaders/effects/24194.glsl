// Reflection2: a smaller picture standing on a dark floor that mirrors it.
void main()
{
    vec2 origin = vec2(0.15, 0.06);
    vec2 size = vec2(0.7, 0.6);
    vec2 uv = (t0 - origin) / size;
    vec3 floor = mix(vec3(0.12), vec3(0.02), t0.y);
    vec3 rgb = floor;
    if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0 && uv.y <= 1.0)
        rgb = texture(s0, uv).rgb;
    else if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y > 1.0 && uv.y < 1.55)
        rgb = mix(floor, texture(s0, vec2(uv.x, 2.0 - uv.y)).rgb, 0.55 * (1.55 - uv.y) / 0.55);
    colour = vec4(rgb, 1.0);
}
