// ColorTone: c0 takes the colour out, c1 tones the rest from the dark colour c3 to the light colour c2.
void main()
{
    vec3 rgb = texture(s0, t0).rgb;
    float y = dot(rgb, vec3(0.299, 0.587, 0.114));
    vec3 muted = mix(rgb, vec3(y), c[0].x);
    vec3 toned = mix(c[3].rgb, c[2].rgb, y);
    colour = vec4(mix(muted, toned * (0.5 + y), c[1].x * 0.8), 1.0);
}
