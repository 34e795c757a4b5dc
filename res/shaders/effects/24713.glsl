// Ripple: rings spread from c0; c1 is their height, c2 their number, c3 their phase, c4 the width to height.
void main()
{
    vec2 d = (t0 - c[0].xy) * vec2(c[4].x, 1.0);
    float r = length(d);
    float ring = sin(r * c[2].x + c[3].x);
    vec2 uv = t0 + (r > 0.0 ? d / r : vec2(0.0)) * ring * c[1].x * 1.5;
    vec4 picture = texture(s0, uv);
    vec4 sprite = texture(s1, t1);
    colour = vec4(picture.rgb * (0.9 + 0.1 * ring) + sprite.rgb * 0.25, picture.a);
}
