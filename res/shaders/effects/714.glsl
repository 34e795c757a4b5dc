// Night Vision: an amplified green picture with moving scan lines and a dark rim.
void main()
{
    float y = dot(texture(s0, t0).rgb, vec3(0.299, 0.587, 0.114));
    float lines = 0.85 + 0.15 * sin((t0.y * c[0].y + c[0].z * 2.0) * 1.7);
    float noise = fract(sin(dot(t0 * c[0].xy + c[0].z, vec2(12.9898, 78.233))) * 43758.5453);
    vec2 d = t0 - 0.5;
    float rim = smoothstep(0.75, 0.35, length(d));
    float level = clamp(y * 1.8 * lines + (noise - 0.5) * 0.12, 0.0, 1.0) * rim;
    colour = vec4(level * 0.25, level, level * 0.2, 1.0);
}
